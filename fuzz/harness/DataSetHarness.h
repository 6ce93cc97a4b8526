#pragma once

// The checks a fuzz input goes through: a bare data set from untrusted bytes, then its round
// trip. Shared by the libFuzzer target and the regression test of kept inputs.

#include <cstdint>
#include <exception>

#include "core/streams/MemZubStream.h"
#include "dicom/CTagDic.h"
#include "dicom/ReadContext.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSet.h"
#include "dicom/SFError.h"
#include "dicom/Uids.h"

namespace fuzzharness {

inline const CTagDic& dictionary() {
    static CTagDic* dic = [] {
        auto* d = new CTagDic();
        d->loadResource(CTagDic::kBuiltInId);
        return d;
    }();
    return *dic;
}

inline void touchEverything(SFElementSet& set) {
    for (std::size_t g = 0; g < set.getGroupCount(); ++g) {
        SFElementGroup* group = set.getGroupAt(g);
        for (std::size_t i = 0; i < group->getElementCount(); ++i) {
            SFElementBase* e = group->getElementAt(i);
            e->toString(nullptr, 0, false);
            e->getUShort(3);
            e->getULong(1);
            e->getDouble(2);
            if (SFElementSetList* items = e->getItems()) {
                for (SFElementSet* item : *items) {
                    touchEverything(*item);
                }
            }
        }
    }
}

/// 0 when every invariant held; otherwise the number of the one broken.
inline int runDataSetInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const int encoding = data[0] % 3;
    const bool defer = (data[0] & 0x80) != 0;
    MemZubStream stream(encoding == kExplicitBig);
    stream.attach(data + 1, size - 1);
    SFElementSet set;
    SFErrorList errors;
    bool ok = set.parse(stream, {&dictionary(), encoding, defer, nullptr, &errors}, size - 1);
    if (stream.getPosition() > size - 1) {
        return 1; // a parse never claims bytes that do not exist
    }
    touchEverything(set);
    set.validate(&errors, &dictionary(), nullptr);
    if (!ok || defer) {
        return 0;
    }
    for (int out = 0; out < 3; ++out) {
        SFElementSet copy;
        copy.copyFrom(set, false);
        MemZubStream written(out == kExplicitBig);
        try {
            copy.writeGroups(written, out, out == 1, false);
        } catch (const std::exception&) {
            continue; // values that an encoding cannot hold (a long text in explicit VR)
        }
        if (written.getLength() != copy.getEncodedLength(out, out == 1, false)) {
            return 2; // the announced lengths must match what is written
        }
        SFElementSet back;
        MemZubStream again(out == kExplicitBig);
        again.attach(written.getData(), written.getLength());
        back.parse(again, {.dictionary = &dictionary(), .encoding = out}, written.getLength());
    }
    return 0;
}

/// A whole file (or a bare data set) from untrusted bytes; what reads is written and read again.
inline int runFileInput(const std::uint8_t* data, std::size_t size) {
    MemZubStream stream;
    stream.attach(data, size);
    SFDicomFile file(&dictionary());
    SFErrorList errors;
    if (!file.read(stream, size, false, "", nullptr, &errors)) {
        return 0;
    }
    touchEverything(file);
    double a, b;
    file.getWindowCenterWidth(a, b, 0, 0);
    file.getPixelSpacing(a, b, 1);
    std::uint8_t table[256];
    file.getPaletteLUT(table, 8, 0);
    file.getPaletteLUT(table, 8, 1);
    MemZubStream written;
    if (!file.write(written, true)) {
        return 0; // values an encoding cannot hold
    }
    SFDicomFile back(&dictionary());
    MemZubStream again;
    again.attach(written.getData(), written.getLength());
    if (!back.read(again, written.getLength(), false, "", nullptr, nullptr)) {
        return 3; // what we write we must read
    }
    return 0;
}

/// DICOM JSON from untrusted text.
inline int runJsonInput(const std::uint8_t* data, std::size_t size) {
    SFDicomFile file(&dictionary());
    file.readJson(std::string(reinterpret_cast<const char*>(data), size), nullptr,
                  uids::kExplicitVRLittleEndian);
    touchEverything(file);
    return 0;
}

} // namespace fuzzharness
