/*
 * Shows a TransferDlg as a Qt dialog and feeds the user's actions back to it. Each action takes
 * the same path: takeState copies the controls into the dialog object, a handler there applies the
 * rules, and showState writes the result back to the controls. The selected destination is not
 * part of takeState; the combo box handler passes it on itself. m_showing and the choice of
 * signals keep showState from setting off the handlers again.
 */
#include "lists/TransferDlgWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "controls/StandardButtons.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "lists/TransferDlg.h"

namespace {

constexpr int kTransferDlgWidgetMaxAeTitle = 16;
constexpr int kMaxPortDigits = 5;
constexpr int kMaxDigitCount = 2;

// The dialog's texts.
constexpr unsigned kTransferTitleText = msg::kDICOMTransfer3510;
constexpr unsigned kTransferDestinationText = msg::kDestination3513;

QString transferText(unsigned message) {
    return QString::fromStdString(util::getMessage(message));
}

/// Four dotted fields of up to three digits; a field may be left empty while typing.
QValidator* addressValidator(QObject* parent) {
    // Checks the shape only: 999 passes here, and addressFields later turns it into an empty
    // field.
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(^\d{0,3}\.\d{0,3}\.\d{0,3}\.\d{0,3}$|^[\d.]{0,15}$)")), parent);
}

QValidator* digitsValidator(QObject* parent, int count) {
    // A count of 0 leaves the upper bound out, giving {0,}, so the time-out fields take any number
    // of digits; 5 gives {0,5}.
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\d{0,%1}$").arg(count > 0 ? QString::number(count) : QString())),
        parent);
}

/// No backslash and no control character: an AE title cannot carry them.
class AeTitleValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid makes the line edit refuse the input at once. The check counts UTF-8 bytes while
    // setMaxLength counts characters, so text beyond ASCII can reach the limit of 16 earlier.
    State validate(QString& input, int&) const override {
        return TransferDlg::isAcceptableAeTitle(input.toStdString()) ? Acceptable : Invalid;
    }
};

} // namespace

// The dialog object is kept by reference and must outlive the widget. Its init should have run
// already, because showState fills the combo box from its entries.
TransferDlgWidget::TransferDlgWidget(QWidget* parent, TransferDlg& dialog)
    : QDialog(parent), m_dialog(dialog) {
    build();
    showState();
}

void TransferDlgWidget::build() {
    setObjectName("TransferDlg");
    setWindowTitle(transferText(kTransferTitleText));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Names a control by its decimal id, under which control() finds it, and returns it for use
    // within addRow.
    auto named = [](QWidget* widget, int id) {
        widget->setObjectName(QString::number(id));
        return widget;
    };
    m_destination = new QComboBox(this);
    m_aeTitle = new QLineEdit(this);
    m_aeTitle->setMaxLength(kTransferDlgWidgetMaxAeTitle);
    m_aeTitle->setValidator(new AeTitleValidator(m_aeTitle));
    m_address = new QLineEdit(this);
    m_address->setValidator(addressValidator(m_address));
    m_port = new QLineEdit(this);
    m_port->setValidator(digitsValidator(m_port, kMaxPortDigits));
    m_connectTimeout = new QLineEdit(this);
    m_connectTimeout->setValidator(digitsValidator(m_connectTimeout, 0));
    m_sendTimeout = new QLineEdit(this);
    m_sendTimeout->setValidator(digitsValidator(m_sendTimeout, 0));
    m_pad = new QCheckBox(transferText(msg::kPatientIDDigits), this);
    m_digits = new QLineEdit(this);
    m_digits->setValidator(digitsValidator(m_digits, kMaxDigitCount));
    m_removeJapanese = new QCheckBox(transferText(msg::kRemoveKanjiKana), this);
    form->addRow(transferText(kTransferDestinationText), named(m_destination, TransferDlg::kDestination));
    form->addRow(transferText(msg::kAETitle), named(m_aeTitle, TransferDlg::kAeTitle));
    form->addRow(transferText(msg::kIPAddress), named(m_address, TransferDlg::kIpAddress));
    form->addRow(transferText(msg::kPort), named(m_port, TransferDlg::kPort));
    form->addRow(transferText(msg::kConnectionTimeOutMs),
                 named(m_connectTimeout, TransferDlg::kConnectTimeout));
    form->addRow(transferText(msg::kSendTimeOutMs), named(m_sendTimeout, TransferDlg::kSendTimeout));
    form->addRow(named(m_pad, TransferDlg::kPadPatientId), named(m_digits, TransferDlg::kDigits));
    form->addRow(named(m_removeJapanese, TransferDlg::kRemoveJapanese));
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    labelStandardButtons(*buttons);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TransferDlgWidget::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TransferDlgWidget::reject);
    // currentIndexChanged also fires when showState refills the box or sets its index; without the
    // m_showing test that would run the handler in the middle of an update.
    connect(m_destination, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_showing)
            return;
        // The fields are taken over first because choosing "Others" keeps them, and showState then
        // writes them back.
        takeState();
        m_dialog.selected = index;
        m_dialog.onDestinationChange();
        showState();
    });
    // textEdited fires for the user's typing but not for setText, so the updates in showState do
    // not switch the destination to "Others".
    for (QLineEdit* edit : {m_aeTitle, m_address, m_port, m_connectTimeout, m_sendTimeout, m_digits})
        connect(edit, &QLineEdit::textEdited, this, [this] { edited(); });
    // clicked, unlike toggled, is not sent by setChecked, so showState can set both boxes without
    // a handler running.
    connect(m_removeJapanese, &QCheckBox::clicked, this, [this] { edited(); });
    connect(m_pad, &QCheckBox::clicked, this, [this] {
        takeState();
        m_dialog.onPadClicked();
        showState();
    });
}

// Null when no control carries the id.
QWidget* TransferDlgWidget::control(int id) const {
    return findChild<QWidget*>(QString::number(id));
}

// An unset field, held as a negative number, becomes empty text: 10 followed by three unset fields
// reads "10...".
QString TransferDlgWidget::addressText(const TransferDlg& dialog) {
    QStringList fields;
    for (int value : dialog.address.field)
        fields << (value < 0 ? QString() : QString::number(value));
    return fields.join('.');
}

IpAddressFields TransferDlgWidget::addressFields(const QString& text) {
    IpAddressFields address;
    const QStringList fields = text.split('.');
    // Always fills four fields: a missing, empty or out-of-range part becomes -1, and parts after
    // the fourth are ignored. "10.300.5" gives 10, -1, 5, -1.
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int value = i < fields.size() ? fields[i].toInt(&ok) : -1;
        address.field[i] = ok && value >= 0 && value <= 255 ? value : -1;
    }
    return address;
}

void TransferDlgWidget::edited() {
    takeState();
    m_dialog.onEdited();
    showState();
}

void TransferDlgWidget::takeState() {
    m_dialog.aeTitle = m_aeTitle->text().toStdString();
    m_dialog.address = addressFields(m_address->text());
    m_dialog.port = m_port->text().toStdString();
    m_dialog.connectTimeout = m_connectTimeout->text().toStdString();
    m_dialog.sendTimeout = m_sendTimeout->text().toStdString();
    m_dialog.padPatientId = m_pad->isChecked();
    m_dialog.digits = m_digits->text().toStdString();
    m_dialog.removeJapanese = m_removeJapanese->isChecked();
}

void TransferDlgWidget::showState() {
    m_showing = true;
    // Comparing the count is enough, since the entries change only in init; refilling on every
    // keystroke would reset the box for nothing.
    if (m_destination->count() != static_cast<int>(m_dialog.entries.size())) {
        m_destination->clear();
        for (const std::string& entry : m_dialog.entries)
            m_destination->addItem(QString::fromStdString(entry));
    }
    m_destination->setCurrentIndex(m_dialog.selected);
    auto setText = [](QLineEdit* edit, const std::string& text) {
        // setText moves the cursor to the end. As showState runs after every keystroke, writing an
        // equal text would throw the user out of the middle of a field.
        if (edit->text() != QString::fromStdString(text))
            edit->setText(QString::fromStdString(text));
    };
    setText(m_aeTitle, m_dialog.aeTitle);
    // A partly typed address stays as typed while it means the same fields.
    const IpAddressFields shown = addressFields(m_address->text());
    // After typing "10." both sides hold 10 and three unset fields, so the text stays; rewriting
    // it would turn it into "10...".
    if (!std::equal(std::begin(shown.field), std::end(shown.field), std::begin(m_dialog.address.field)))
        m_address->setText(addressText(m_dialog));
    setText(m_port, m_dialog.port);
    setText(m_connectTimeout, m_dialog.connectTimeout);
    setText(m_sendTimeout, m_dialog.sendTimeout);
    m_pad->setChecked(m_dialog.padPatientId);
    setText(m_digits, m_dialog.digits);
    // The digit field follows the dialog's flag rather than the box, so the rule stays in
    // onPadClicked and the fill methods.
    m_digits->setEnabled(m_dialog.digitsEnabled);
    m_removeJapanese->setChecked(m_dialog.removeJapanese);
    m_showing = false;
}

// Closes only when onOK agrees; otherwise the dialog stays open with the typed values. Cancel goes
// to reject and leaves the destination alone.
void TransferDlgWidget::accept() {
    takeState();
    if (m_dialog.onOK())
        QDialog::accept();
}
