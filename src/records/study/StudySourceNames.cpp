/*
 * Holds the one process-wide table, built on the first call.
 */
#include "records/study/StudySourceNames.h"

StudySourceNames& StudySourceNames::instance() {
    static StudySourceNames names;
    return names;
}
