#pragma once

#include "lists/NumberedListCtrl.h"

class StudyListHost;

/// The list of the target study list window: numbered rows of the study columns the common
/// settings name, no sort keys at first and no "Unify" column.
class TargetListCtrl : public NumberedListCtrl {
public:
    static constexpr int kControlId = 2058;

    explicit TargetListCtrl(StudyListHost& host, QWidget* parent = nullptr);
    /// Writes the column widths of a prepared list to the previous-value settings.
    ~TargetListCtrl() override;

    /// Reads the look, the columns and their widths from the settings; true.
    bool setup();

private:
    StudyListHost& m_host;
    bool m_prepared = false;
};
