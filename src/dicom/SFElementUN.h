#pragma once

#include <memory>

#include "dicom/SFElement.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"

/// An element of VR UN, unknown to the dictionary (implicit encoding) or of a VR code the
/// program does not know (explicit encoding). Its value is kept as raw bytes, or, for an
/// undefined length, as a sequence parsed implicit little endian; it can take on a plain VR
/// later, when the data set learns the real one.
class SFElementUN : public SFElementBase {
public:
    SFElementUN(std::uint16_t group, std::uint16_t element, std::uint16_t declaredVR);

    /// The code the factory was given (0, UN, or an unknown code read from the stream).
    std::uint16_t getDeclaredVR() const { return m_declaredVR; }
    SFElementSQ* getSequence() const { return m_sequence.get(); }
    const SFElementOBOW* getRawValue() const { return m_raw.get(); }
    const SFElement* getTypedValue() const { return m_typed.get(); }
    /// Each fragment shown as if it had the VR, joined by backslashes.
    std::string getStringAs(std::uint16_t vr, const MultibyteCtrl* ctrl) const;

    std::unique_ptr<SFElementBase> clone(bool skipPixelBytes) const override;
    void setVR(std::uint16_t group, std::uint16_t element, std::uint16_t vr) override;
    SFElementSetList* getItems() override { return m_sequence ? m_sequence->getItems() : nullptr; }
    const std::uint8_t* getValue(int index) const override {
        return m_raw ? m_raw->getValue(index) : nullptr;
    }
    std::uint64_t getLength(int index) const override { return m_raw ? m_raw->getLength(index) : 0; }
    std::string toString(const MultibyteCtrl* ctrl, int maxLength, bool newline) const override;
    std::uint16_t getUShort(int index) const override { return m_raw ? m_raw->getUShort(index) : 0; }
    std::uint32_t getULong(int index) const override { return m_raw ? m_raw->getULong(index) : 0; }
    void setValue(const void* bytes, std::uint32_t length) override {}
    bool read(ZubStream& stream, const ReadContext& context, std::uint64_t frameLength) override;
    void setStartPosition(std::uint64_t offset) override;
    void setEndPosition(std::uint64_t offset) override;
    void setStreamRange(std::uint64_t start, std::uint64_t end) override;
    void write(ZubStream& stream, bool explicitVR, bool groupLength, bool encapsulate) const override;
    std::uint64_t getEncodedLength(bool explicitVR, bool groupLength, bool encapsulate) const override;
    bool isEmpty() const override;
    bool validate(SFErrorList* errors, const CTagDic* dictionary, const MultibyteCtrl* ctrl) override;
    bool removeGroupLengths() override { return m_sequence && m_sequence->removeGroupLengths(); }

private:
    std::uint16_t m_declaredVR;
    std::unique_ptr<SFElementOBOW> m_raw;
    std::unique_ptr<SFElementSQ> m_sequence;
    std::unique_ptr<SFElement> m_typed;
};
