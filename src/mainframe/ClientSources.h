#pragma once

#include "mainframe/SearchBar.h"

class KyClientApp;

/// The sources of the client application as the search bar sees them: the image servers, the
/// local database, the DICOM peers and DICOMweb servers when the application holds them, and
/// the optional columns of the main image server found at start-up.
SearchSources clientSearchSources(const KyClientApp& app);
