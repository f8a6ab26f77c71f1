#include "mainwindow/shell/uAbout.h"

#include "app/uConstants.h"
#include "uVersion.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "store/uMiscUtils.h"
#include "store/uSchema.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setProperty("helpContext", HelpContext);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    TBusyCursor busy;
    // 1.
    ApplyDialogFont(this);
    setWindowTitle(kAppTitle);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    setWindowIcon(icon);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(icon.pixmap(48, 48));
    lblTitle = new QLabel(kAppTitle, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont title(QStringLiteral("Times New Roman"));
    title.setPixelSize(27);
    title.setBold(true);
    lblTitle->setFont(title);
    auto* shadow = new QGraphicsDropShadowEffect(lblTitle);
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(2);
    shadow->setColor(QColor(128, 128, 128));
    lblTitle->setGraphicsEffect(shadow);
    lblTitle->installEventFilter(this);
    lblVersion = new QLabel(QStringLiteral("Version: ") + QStringLiteral(TESVARIN_VERSION), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblCopyright = new QLabel(QStringLiteral("Copyright \u00a9 Quorvane. All rights reserved."), this);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));
    lblCopyright->setWordWrap(true);
    // 2.
    lblProtection = new QLabel(QStringLiteral("This program is protected by copyright law and international treaties. "
                                              "Unauthorized reproduction or distribution of this program, or any "
                                              "portion of it, may result in severe civil and criminal penalties."),
                               this);
    lblProtection->setObjectName(QStringLiteral("lblProtection"));
    lblProtection->setWordWrap(true);
    lblProtection->setEnabled(false);
    LblApplicationVersionDB = new QLabel(
        QStringLiteral("This application work with DB version ") + QString::number(schema::kSchemaVersion), this);
    LblApplicationVersionDB->setObjectName(QStringLiteral("LblApplicationVersionDB"));
    LblApplicationVersionDB->hide();
    LblOpenVersionDB = new QLabel(this);
    LblOpenVersionDB->setObjectName(QStringLiteral("LblOpenVersionDB"));
    LblOpenVersionDB->hide();
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, [this] { accept(); });

    auto* text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblVersion);
    text->addWidget(lblCopyright);
    text->addSpacing(8);
    text->addWidget(lblProtection);
    text->addWidget(LblApplicationVersionDB);
    text->addWidget(LblOpenVersionDB);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    lblProtection->setMinimumWidth(lblProtection->fontMetrics().averageCharWidth() * 56);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmAbout::ToggleVersionLines()
{
    const bool show = !LblApplicationVersionDB->isVisibleTo(this);
    LblApplicationVersionDB->setVisible(show);
    LblOpenVersionDB->setVisible(show);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblTitle && event->type() == QEvent::MouseButtonDblClick) {
        ToggleVersionLines();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ShowAbout(QWidget* owner, const QString& openDBVersionText)
{
    TfrmAbout about(owner);
    about.LblOpenVersionDB->setText(openDBVersionText);
    return about.exec();
}
