#pragma once

#include <string>

class KyClientDoc;

/// One search request another program sent to the main window: its text as received and the
/// fields that applying it to the search bar fills, which the main window, the viewer hand-off
/// and the study list read when the request is run. The main window owns the pending one.
class RequestOption {
public:
    explicit RequestOption(KyClientDoc* document) : m_document(document) {}
    virtual ~RequestOption() = default;

    KyClientDoc* m_document;
    std::string m_text;           ///< the request text as received
    int m_toDate = 0;             ///< year x 10000 + month x 100 + day; 0 for none
    int m_fromDate = 0;           ///< the same form
    std::string m_dateText;       ///< the date of "DATE"/"STUDYDATE" when it has eight characters
    std::string m_wideFromText;   ///< the widened start date, "%Y%m%d"
    std::string m_wideToText;     ///< the widened end date, "%Y%m%d"
    std::string m_otherAccession; ///< the accession number kept as a separate filter
    std::string m_series;         ///< "SR"
    std::string m_image;          ///< "IM"
    std::string m_stage;          ///< "STAGE"
    std::string m_studyDate8;     ///< the first eight characters of the date value
    std::string m_modality;       ///< "MODALITY"
    std::string m_judge;          ///< "JUDGE"
    std::string m_report;         ///< "REPORT"
    bool m_restore = false;       ///< "RESTORE" is "1"
    bool m_noSearch = false;      ///< "NOCL" is "1": applied, not searched
    bool m_lastView = false;      ///< "LASTVIEW" is "1"
    std::string m_option;         ///< "OP"
    bool m_reapply = false;       ///< applied and searched again when opening the found studies gives nothing
    bool m_accessionOnly = false; ///< an accession number replaced the other conditions
    bool m_openFound = false;     ///< the found studies are opened even without a study limit
    bool m_accessionWarning1 = false;
    bool m_accessionWarning2 = false;
    std::string m_patientId;   ///< "ID" or "PATIENT_ID", brought to the bar's patient-ID length
    std::string m_accession;   ///< "ASS_NO", "ACC_NO" or "ACCESSION_NO"
    std::string m_dateRaw;     ///< the "DATE"/"STUDYDATE" value as received
    std::string m_modalityRaw; ///< the "MODALITY" value as received
    std::string m_openMode;    ///< "OPENAS"
};
