#pragma once

#include "core/i18n/CCharset.h"

namespace i18n {

/// The replacement rules that the DICOM standard's tables of defined terms give, shipped as the
/// program's default: each single-byte term without code extensions ("ISO_IR 144") reads as its
/// form with code extensions ("ISO 2022 IR 144"), which names the same character set, and the
/// multi-byte terms without code extensions (GB18030, GBK) name the converter of their own
/// name. They apply after a site's own rules, to the terms those leave unknown.
const ReplacementRuleSet& standardRules();

} // namespace i18n
