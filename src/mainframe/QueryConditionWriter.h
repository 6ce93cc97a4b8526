#pragma once

class QIDOQueryCondition;
class QueryCondition;
struct SearchKeys;

// The DICOM sides of the search keys. Neither has SQL: the texts go as typed (no splitting at
// blanks, no hospital rules; "*" and "?" are DICOM wildcards already), the dates only for the
// study-date kind and only when typed as a whole date (an impossible day is marked invalid).

/// Fills the C-FIND condition of the DICOM peers.
void writeQueryCondition(const SearchKeys& keys, QueryCondition& condition);
/// Fills the QIDO-RS condition of the DICOMweb servers.
void writeQidoCondition(const SearchKeys& keys, QIDOQueryCondition& condition);
