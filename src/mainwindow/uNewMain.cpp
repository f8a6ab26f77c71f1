#include "mainwindow/uNewMain.h"

#include "app/uAppProps.h"
#include "app/uAppUtils.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

TNewMain::TNewMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("NewMain"));
    if (!ZelqData())
        throw EAppError(QStringLiteral("Could not instantiate data module."));

    setWindowTitle(kAppTitle);
    setCentralWidget(new QWidget(this));
    resize(1024, 700);

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("RzStatusBar1"));
    bar->setMinimumHeight(30);
    m_progressBar = new QProgressBar(bar);
    m_progressBar->setObjectName(QStringLiteral("RzProgressBar1"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setFixedWidth(200);
    m_progressBar->setContentsMargins(0, 4, 0, 0);
    bar->addPermanentWidget(m_progressBar);
    m_progressBar->hide();
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(250);
    connect(m_progressTimer, &QTimer::timeout, this, [this] {
        if (m_progressBar->maximum() == 100)
            m_progressBar->setValue(m_progressPercent);
        m_progressBar->repaint();
    });

    FormCreate();
    SetHost(this);
}

TNewMain::~TNewMain()
{
    if (&Host() == this)
        SetHost(nullptr);
    FormDestroy();
}

void TNewMain::FormCreate()
{
    LoadApplicationSettings();
    try {
        WriteStartBanner(GetWindowsVersionName(), ProgramVersion());
    } catch (const std::exception& e) {
        // A log folder that cannot be written is told once; the program still starts.
        ShowAppMessage(QString::fromStdString(e.what()), MB_ICONERROR);
    }
    QApplication::setApplicationName(kAppTitle);

    TAppProps& p = *AppProps();
    TSettingsStore& s = ZelqData()->RzRegIniFile1;
    p.ExportTo = s.ReadInteger("Options", "ExportTo", 0);
    p.ExportTasksTo = s.ReadInteger("Options", "ExportTasksTo", 0);
    p.SliderTasks = s.ReadBool("Options", "SliderTasks", true);
    p.AssetTemplateWindowPos = QPoint(s.ReadInteger("AssetTemplatePosition", "Left", 0),
                                      s.ReadInteger("AssetTemplatePosition", "Top", 0));
    // Our report engine's group dialog was once too narrow at 300.
    if (s.ValueExists("RBuilder/GroupDialog", "FormWidth") &&
        s.ReadInteger("RBuilder/GroupDialog", "FormWidth", 0) == 300)
        s.WriteInteger("RBuilder/GroupDialog", "FormWidth", 500);

    if (p.WindowPosWidth > 0 && p.WindowPosHeight > 0) {
        move(p.WindowPosLeft, p.WindowPosTop);
        resize(p.WindowPosWidth, p.WindowPosHeight);
    }
    if (p.WindowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TNewMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TNewMain::FormClose()
{
    try {
        AppState = asClosingProgram;
        SaveAppSettings();
        // The company file is closed here once the data module carries it.
    } catch (const std::exception& e) {
        ShowAppMessage(QStringLiteral("Error in TNewMain.FormClose.\r") + QString::fromStdString(e.what()),
                       MB_ICONERROR);
    }
}

void TNewMain::FormDestroy()
{
    try {
        WriteLog(QStringLiteral("TNewMain.FormDestroy BEGIN"));
        // The recent-files list is freed here once the main window keeps it.
        WriteLog(QStringLiteral("TNewMain.FormDestroy 1"));
        WriteLog(QStringLiteral("TNewMain.FormDestroy END"));
        WriteCloseBanner();
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        try {
            WriteLog(QStringLiteral("TNewMain.FormDestroy ERROR : ") + message);
        } catch (const std::exception&) {
            // The log itself failed; the message below still tells the user.
        }
        ShowAppMessage(QStringLiteral("Error in TNewMain.FormDestroy.\r") + message, MB_ICONERROR);
    }
}

void TNewMain::BringToFront()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TNewMain::SaveAppSettings()
{
    WriteLog(QStringLiteral("TNewMain.SaveAppSettings BEGIN"));
    if (TAppProps* p = AppProps()) {
        const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
        p->WindowMaximized = isMaximized();
        p->WindowPosLeft = isMaximized() || isMinimized() ? normal.x() : pos().x();
        p->WindowPosTop = isMaximized() || isMinimized() ? normal.y() : pos().y();
        p->WindowPosWidth = normal.width();
        p->WindowPosHeight = normal.height();
        SaveApplicationSettings();
    }
    WriteLog(QStringLiteral("TNewMain.SaveAppSettings END"));
}

void TNewMain::DisplayStatus(const QString& text)
{
    if (AppState == asClosingProgram)
        return;
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
    statusBar()->repaint();
}

void TNewMain::SetText(const QString& text)
{
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
    QApplication::processEvents();
}

void TNewMain::SetProgress(int percent)
{
    if (percent >= 0 && percent <= 100) {
        m_progressPercent = percent;
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(percent);
        if (m_progressBar->isHidden()) {
            m_progressBar->show();
            m_progressTimer->start();
        }
    } else {
        m_progressBar->hide();
        m_progressTimer->stop();
    }
    QApplication::processEvents();
}

void TNewMain::SetProgressVisible(bool visible)
{
    m_progressBar->setVisible(visible);
}

void TNewMain::SetProgressPercent(int percent)
{
    m_progressPercent = qBound(0, percent, 100);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(m_progressPercent);
}

void TNewMain::SetProgressTotalParts(int parts)
{
    m_progressBar->setRange(0, qMax(1, parts));
    m_progressBar->setValue(0);
}

void TNewMain::SetProgressPartsComplete(int parts)
{
    m_progressBar->setValue(qBound(m_progressBar->minimum(), parts, m_progressBar->maximum()));
}

void TNewMain::IncProgressPartsByOne()
{
    SetProgressPartsComplete(m_progressBar->value() + 1);
}

void TNewMain::UpdateButtons()
{
    // Nothing to bring up to date until the grid and its buttons exist.
}

QString TNewMain::StatusText() const
{
    return statusBar()->currentMessage();
}
