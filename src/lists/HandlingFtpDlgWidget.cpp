/*
 * Shows the progress of a transfer that worker threads carry out, and turns their end or the
 * user's abort into the dialog's result. exec() attaches the widget to the work object and starts
 * it; the reports come back through step() and finished(), which queue their effect so that
 * widgets are touched on the dialog's own thread.
 */
#include "lists/HandlingFtpDlgWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/CProgressBarEx.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "lists/CHandlingFTPDlg.h"

namespace {

constexpr int kBarHeight = 18;
constexpr int kDialogWidth = 320;

} // namespace

HandlingFtpDlgWidget::HandlingFtpDlgWidget(QWidget* parent, CHandlingFTPDlg& work)
    : TransferProgressWidget(parent), m_work(work) {
    build();
}

HandlingFtpDlgWidget::~HandlingFtpDlgWidget() = default;

void HandlingFtpDlgWidget::build() {
    setObjectName("CHandlingFTPDlg");
    auto* layout = new QVBoxLayout(this);
    const struct {
        int id;
        unsigned label;
    } stages[] = {{CHandlingFTPDlg::kFetchBar, msg::kFetchingImages},
                  {CHandlingFTPDlg::kPackBar, msg::kPackingImages},
                  {CHandlingFTPDlg::kUploadBar, msg::kFtpTransferStage}};
    for (const auto& stage : stages) {
        layout->addWidget(new QLabel(QString::fromStdString(util::getMessage(stage.label)), this));
        auto* bar = new CProgressBarEx(this);
        bar->setObjectName(QString::number(stage.id));
        bar->setFixedHeight(kBarHeight);
        bar->setBorderStyle(2);
        bar->setTextMode(1);
        layout->addWidget(bar);
        m_bars[stage.id] = bar;
    }
    m_abort = new QPushButton(QString::fromStdString(util::localText("中止(&A)")), this);
    m_abort->setObjectName(QString::number(kAbortId));
    // Push buttons in a QDialog are auto-default, so without this Enter could press Abort and end
    // a running transfer.
    m_abort->setAutoDefault(false);
    layout->addWidget(m_abort, 0, Qt::AlignHCenter);
    setFixedWidth(kDialogWidth);
    connect(m_abort, &QPushButton::clicked, this, [this] { reject(); });
}

CProgressBarEx* HandlingFtpDlgWidget::bar(int id) const {
    const auto found = m_bars.find(id);
    return found == m_bars.end() ? nullptr : found->second;
}

int HandlingFtpDlgWidget::exec() {
    // Attached before init(), so that reports from the moment the work opens find their receiver;
    // detached again on both ways out. A nonzero init() result is returned without showing the
    // dialog.
    m_work.reportTo(this);
    for (auto& [id, target] : m_bars) {
        target->setRange(m_work.imageCount());
        target->setPos(0, false);
        target->setOwnerDraw();
    }
    startRun();
    const int opened = m_work.init();
    const int result = opened != 0 ? opened : QDialog::exec();
    m_work.reportTo(nullptr);
    return result;
}

// Queued calls only: the workers never wait for this thread.
void HandlingFtpDlgWidget::step(int stage, int position, const std::string&) {
    const int id = CHandlingFTPDlg::barOf(stage);
    // The numbers are captured by value because the call runs after step() has returned to the
    // worker.
    queue([this, id, position] {
        if (CProgressBarEx* target = bar(id))
            target->setPos(position, true);
        repaint();
    });
}

void HandlingFtpDlgWidget::finished(bool) {
    // onWorkersDone() supplies the dialog's result, so the flag passed by the workers is not used
    // here.
    queue([this] { finish(m_work.onWorkersDone()); });
}

int HandlingFtpDlgWidget::abortWork() {
    return m_work.onAbort();
}
