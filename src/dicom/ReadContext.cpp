/*
 * Derives contexts for nested reads and meters what a read may spend on retries and log lines.
 * Derived contexts are copies that point to the same budgets, so nested items draw on the same
 * totals.
 */
#include "dicom/ReadContext.h"

#include <algorithm>

#include "core/files/LogWriter.h"

ReadContext ReadContext::inEncoding(int otherEncoding) const {
    ReadContext copy = *this;
    copy.encoding = otherEncoding;
    return copy;
}

ReadContext ReadContext::forItem(int itemEncoding) const {
    ReadContext copy = inEncoding(itemEncoding);
    copy.deferPixels = false;
    ++copy.depth;
    return copy;
}

bool ReadContext::spendRetry(std::uint64_t wastedBytes, std::uint64_t streamBytes) const {
    ItemRetryBudget& budget = *retryBudget;
    budget.setFor(streamBytes);
    // Even a retry that wasted nothing costs kLeastBytes, so retries cannot go on without end.
    const std::uint64_t cost = std::max(wastedBytes, ItemRetryBudget::kLeastBytes);
    if (cost > budget.bytesLeft)
        return false;
    budget.bytesLeft -= cost;
    return true;
}

void ReadContext::report(SFFault fault, int level, const SFFaultSite& site, const std::string& recordText,
                         const std::string& logText) const {
    if (log && !logText.empty() && logBudget->left > 0) {
        log->write(level, logText);
        // The line that uses up the budget is followed by one closing notice; later faults still
        // reach the error list.
        if (--logBudget->left == 0) {
            log->write(LOG_WARNING, "DICOM read: " + std::to_string(FaultLogBudget::kLines) +
                                        " faults logged; the further faults of this read are not logged");
        }
    }
    if (errors) {
        errors->add(level, site, fault, recordText);
    }
}
