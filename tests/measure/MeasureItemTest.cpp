/*
 * Pins the numbers behind two sets of names. The first test lists the MeasureItem values in
 * ascending order and compares each with its position, from 0 to 52; the second asks
 * perfusionKindName for the kinds 0 to 11 and for one number on either side. The two share no
 * state, need no set-up and can run in any order.
 */
#include <gtest/gtest.h>

#include "measure/MeasureItem.h"
#include "measure/PerfusionKind.h"

TEST(MeasureItem, NamesKeepTheNumbersStoredResultsAndCallersShare) {
    using namespace MeasureItem;
    const int kinds[] = {Length,
                         LongAxis,
                         ShortAxis,
                         AxisProduct,
                         Area,
                         MinValue,
                         MaxValue,
                         MeanValue,
                         MedianValue,
                         StdDev,
                         Peak,
                         Total,
                         Angle,
                         AnglePair,
                         Ratio,
                         FirstWidth,
                         SecondWidth,
                         AnteriorHeight,
                         CentralHeight,
                         PosteriorHeight,
                         CentralToAnteriorLoss,
                         CentralToPosteriorLoss,
                         AnteriorToPosteriorLoss,
                         VertebralGrade,
                         PerimeterArea,
                         PerimeterLength,
                         PerimeterLongAxis,
                         PerimeterShortAxis,
                         EndDiastolicArea,
                         EndDiastolicVolume,
                         EndSystolicArea,
                         EndSystolicVolume,
                         StrokeVolume,
                         EjectionFraction,
                         PeakVelocity,
                         MeanVelocity,
                         PeakGradient,
                         MeanGradient,
                         VelocityTimeIntegral,
                         EVelocity,
                         AVelocity,
                         EOverA,
                         DecelerationTime,
                         PressureHalfTime,
                         ThresholdType,
                         Threshold,
                         Volume,
                         MetabolicVolume,
                         TotalLesionGlycolysis,
                         ThresholdMean,
                         EvansIndex,
                         EvansFirstWidth,
                         EvansSecondWidth};
    // Checked first because the loop below runs to a fixed 53: a shorter list would be read past
    // its end. A new value goes at the end of the list, with both counts raised; put in between,
    // it would shift the numbers of those after it.
    ASSERT_EQ(std::size(kinds), 53u);
    for (int i = 0; i < 53; ++i)
        EXPECT_EQ(kinds[i], i);
}

TEST(PerfusionKind, NamesEveryKindAndDefaultsTheRest) {
    // The position in this array is the kind's number: index 3 is SMV.
    const char* names[] = {"None", "LA", "SPV",    "SMV",   "RRV",    "IVC",
                           "AAO",  "PV", "SPLEEN", "LIVER", "MUSCLE", "TUMOR"};
    for (int kind = 0; kind < 12; ++kind)
        EXPECT_EQ(perfusionKindName(kind), names[kind]);
    // 12 is the first number above the named kinds and -1 the first below.
    EXPECT_EQ(perfusionKindName(12), "Default");
    EXPECT_EQ(perfusionKindName(-1), "Default");
}
