#pragma once

// A search bar over a stand-alone application whose settings file the test writes.

#include <memory>
#include <string>

#include "appbase/KyApp.h"
#include "mainframe/SearchBar.h"
#include "support/TestSupport.h"

struct ExtraKeyInfo;

namespace kytest {

/// The row of the extra-key table with the name; null when none.
const ExtraKeyInfo* extraKey(const std::string& name);

/// The fields of one case; empty members leave their control empty.
struct BarInput {
    const char* from = "";
    const char* to = "";
    const char* ids = "";
    const char* names = "";
    const char* accession = "";
    int dateKind = 0;
    const char* extraKey = nullptr; ///< row name chosen in the first key list
    const char* extraValue = "";
    const char* modalities = nullptr; ///< checked boxes, "|"-joined, of "CT/MR/Chest|CR-CHEST"
};

/// Puts the input into the bar's fields (and its modality boxes).
void fillBar(SearchBar& bar, const BarInput& input);

class BarApp {
public:
    /// settings: the text of the application's settings file (also its common settings).
    explicit BarApp(const std::string& settings = {});
    ~BarApp();

    KyApp& app() { return *m_app; }
    /// A bar of this application with every field control present and empty, date kind 0.
    std::unique_ptr<SearchBar> makeBar();
    /// The texts of the message boxes shown so far.
    std::vector<std::string> messageBoxes;

private:
    TempDir m_dir;
    ScopedEnv m_home;
    ScopedEnv m_data;
    RuntimeDir m_runtime;
    std::unique_ptr<KyApp> m_app;
};

} // namespace kytest
