#pragma once

#include <memory>

#include "mainframe/search/SearchRequest.h"
#include "mainframe/search/SearchSource.h"

/// A source whose chosen targets are all asked with one condition (the DICOM peers' C-FIND
/// condition, the DICOMweb servers' QIDO-RS condition). It keeps a copy of the condition it is
/// given, or writes one from the request when the application has this kind of target list.
///
/// Targets: the request's list of this kind of target; Write: the request's writer of the condition.
template <typename Condition, auto Targets, auto Write> class ConditionSource : public SearchSource {
public:
    /// Keeps a copy of the condition.
    void setQuery(const Condition& condition) { m_condition = std::make_unique<Condition>(condition); }
    /// Null when no condition is given.
    const Condition* query() const { return m_condition.get(); }

    void clearQuery() override { m_condition.reset(); }
    /// The request's condition, when the request has the list of this kind of target.
    bool prepare(const SearchRequest& request, const SearchDocument& /*document*/) override {
        if (!(request.sources.*Targets))
            return false;
        Condition condition;
        (request.*Write)(condition);
        setQuery(condition);
        return true;
    }

private:
    std::unique_ptr<Condition> m_condition;
};
