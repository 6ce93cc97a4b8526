/*
 * Creates the single shared instance on first use, with thread-safe initialisation.
 */
#include "records/StudySourceNames.h"

StudySourceNames& StudySourceNames::instance() {
    static StudySourceNames names;
    return names;
}
