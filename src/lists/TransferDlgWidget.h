#pragma once

#include <QDialog>

#include "net/DISocket.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class TransferDlg;

/// The DICOM transfer dialog on screen over a TransferDlg: the destination combo, the AE title,
/// the IP address (a line edit that takes a dotted IPv4 address), port, time-outs and the two
/// data options. Every edit goes to the dialog's handlers, which then fill the widgets again.
class TransferDlgWidget : public QDialog {
public:
    TransferDlgWidget(QWidget* parent, TransferDlg& dialog);

    /// The control of that id; null when there is none.
    QWidget* control(int id) const;
    void accept() override;

    /// "a.b.c.d" in the address edit for the state's fields, and back (a field missing or out
    /// of range stays empty).
    static QString addressText(const TransferDlg& dialog);
    static IpAddressFields addressFields(const QString& text);

private:
    void build();
    /// Shows the dialog's state without triggering the edit handlers.
    void showState();
    /// Takes the widgets' values into the dialog's state.
    void takeState();
    void edited();

    TransferDlg& m_dialog;
    QComboBox* m_destination = nullptr;
    QLineEdit* m_aeTitle = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_connectTimeout = nullptr;
    QLineEdit* m_sendTimeout = nullptr;
    QCheckBox* m_pad = nullptr;
    QLineEdit* m_digits = nullptr;
    QCheckBox* m_removeJapanese = nullptr;
    bool m_showing = false;
};
