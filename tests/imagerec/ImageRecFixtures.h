#pragma once

// The image record corpus: small DICOM files made at test time with dump2dcm from dumps this
// file writes, each showing one kind of header the image records read.

#include <string>
#include <vector>

#include "dicom/DicomFileRef.h"
#include "support/TestSupport.h"

class CTagDic;
class SFDicomFile;

namespace imagerecfix {

/// The file names of the corpus, made once per test program in one folder.
struct Corpus {
    kytest::TempDir dir;
    bool made = false;
    std::vector<std::string> names;
    std::string path(const std::string& name) const { return dir.file(name + ".dcm"); }
};
const Corpus& corpus();

/// Opens a corpus file (or any file) with the built-in dictionary; empty when it cannot be read.
DicomFileRef open(const std::string& path);

/// A CT header with every element the converters read: the base of most fixtures.
std::string ctDump();
/// The dump with the lines of the given tags ("(0028,1050)") left out.
std::string without(std::string dump, const std::vector<std::string>& tags);

/// Runs dcmdump (+L -Un and the options) on a file, expects it to read the file without a warning
/// or an error, and returns its output.
std::string dumpCleanly(const std::string& path, const std::vector<std::string>& options = {});

} // namespace imagerecfix
