#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/i18n/JisCodec.h"

namespace i18n {
class CManager;
}

/// The character-set control of one DICOM data set, made from its Specific Character Set
/// (0008,0005): decodes the data set's text values into internal text (UTF-8), collects which
/// Japanese code sets the texts to be written use, and gives the (0008,0005) value to write.
///
/// With the Japanese interface (`i18n::overseas` clear) values naming ISO 2022 IR 87 or IR 13
/// go through the built-in JIS decoder, values naming ISO_IR 192 or only sets of their own
/// (Latin-1, Thai, ...) get a converter, and undeclared bytes are read in the internal locale;
/// with any other interface every control gets a converter (`i18n::CManager`).
///
/// Conversions never give up on bad bytes: what does not convert is replaced (U+FFFD, or '?'
/// where the JIS arithmetic meets a cut-off code) and the call reports false through its
/// optional flag and writes a warning to the conversion log.
class MultibyteCtrl {
public:
    /// value: the (0008,0005) text, null counting as empty.
    explicit MultibyteCtrl(const char* value = nullptr);
    explicit MultibyteCtrl(const std::string& value) : MultibyteCtrl(value.c_str()) {}
    virtual ~MultibyteCtrl();
    MultibyteCtrl(const MultibyteCtrl&) = delete;
    MultibyteCtrl& operator=(const MultibyteCtrl&) = delete;

    /// Clears the kanji and katakana flags, the received value and the value for writing; the
    /// Thai flag and the converter stay.
    void reset();

    /// Stores the (0008,0005) value to write; the Thai flag follows its first item.
    void setSpecificCharacterSet(const std::string& value);

    /// The (0008,0005) value to write: the stored one, else the one built from the flags; with
    /// an interface language other than Japanese and Thai, "ISO 2022 IR 6" unless the value
    /// names a set of its own (its bytes are in that set).
    std::string getSpecificCharacterSet();

    /// Rebuilds the received value from the flags and the converter, keeps it and returns it.
    std::string buildSpecificCharacterSet();

    /// A value's bytes as internal text. ok (optional) tells whether every byte converted.
    std::string decode(std::string_view value, bool* ok = nullptr) const;

    /// The three component groups of a person name value in internal text. With a converter a
    /// group that comes out empty leaves the caller's text as it was.
    void decodePersonName(std::string_view value, std::string& ideographic, std::string& alphabetic,
                          std::string& phonetic, bool* ok = nullptr) const;

    /// Notes the code sets a text uses (internal text or ISO 2022 JIS): kanji for ESC $ B or a
    /// character written as JIS X 0208, katakana for ESC ) I or a half-width katakana.
    void noteCodeSets(std::string_view text);

    bool hasConverter() const { return m_converter != nullptr; }
    /// A converter is attached and its value names "ISO_IR 192".
    bool hasUtf8() const;
    /// A converter is attached and its value names a known set besides the default repertoire.
    bool namesItsOwnSet() const;
    const i18n::CManager* converter() const { return m_converter.get(); }

    bool usesKanji() const { return m_kanji; }       ///< IR 87 seen
    bool usesKatakana() const { return m_katakana; } ///< IR 13 seen
    bool usesThai() const { return m_thai; }         ///< IR 166 seen
    const std::string& receivedValue() const { return m_received; }

private:
    /// Shared with the controls made from the same value on this thread: it is only read.
    std::shared_ptr<const i18n::CManager> m_converter;
    std::string m_received;
    bool m_kanji = false;
    bool m_katakana = false;
    bool m_thai = false;
    std::string m_forWriting;
};

/// Internal text encoded for a value of the given (0008,0005) value (null counting as empty):
/// through a converter with any interface other than Japanese or for UTF-8, otherwise as ISO 2022
/// JIS whatever the value names. Pure ASCII comes back unchanged.
std::string encodeDicomString(std::string_view text, const char* value, bool* ok = nullptr);

/// A person name value from its three groups in internal text, encoded for the given
/// (0008,0005) value.
std::string encodeDicomPersonName(const std::string& ideographic, const std::string& alphabetic,
                                  const std::string& phonetic, const char* value, bool* ok = nullptr);

/// Splits a decoded person name (internal text) into its groups by the Japanese rules: a
/// first group of half-width katakana is the phonetic reading; a name without "=" is
/// ideographic when it holds wide characters, phonetic when it holds half-width katakana,
/// else alphabetic (always alphabetic for Thai).
void splitPersonName(std::string_view text, bool thai, std::string& ideographic, std::string& alphabetic,
                     std::string& phonetic);
