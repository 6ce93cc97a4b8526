/*
 * Gathers the start-up registration of the annotation kinds in one place: two installers for the
 * per-image sets, then one call per family, so a new family needs its call added here.
 */
#include "annotclin/ClientAnnotationKinds.h"

#include "annot/AnnotationSets.h"
#include "annotclin/AngleKinds.h"
#include "annotclin/AntE_A.h"
#include "annotclin/AntEchoFreeline.h"
#include "annotclin/AntEchoLine.h"
#include "annotclin/AntFreeQLV.h"
#include "annotclin/LabelKinds.h"
#include "annotclin/PerfusionAnalysisROItation.h"

void registerClientAnnotationKinds() {
    installAnnotationSets();
    installPerfusionRegions();
    registerAngleAnnotations();
    registerLabelAnnotations();
    registerEchoLineAnnotations();
    registerEchoTraceAnnotations();
    registerVentricleAnnotations();
    registerEchoEAAnnotations();
}
