/*
 * Asks for a number of copies and hands it back through FCopyCount. The caller reads that member
 * after the dialog was accepted; after a cancel it has not been changed.
 */
#include "mainwindow/asset/uHowManyAssetCopies.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmHowManyAssetCopies::TfmHowManyAssetCopies(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmHowManyAssetCopies"));
    setWindowTitle(QStringLiteral("Copy Asset"));
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("How many copies of asset?"), this);
    edtspnHowManyCopies = new QSpinBox(this);
    edtspnHowManyCopies->setObjectName(QStringLiteral("edtspnHowManyCopies"));
    // The spin box keeps the number between 1 and 9999, so an accepted dialog never returns zero.
    edtspnHowManyCopies->setRange(1, 9999);
    edtspnHowManyCopies->setValue(1);
    label->setBuddy(edtspnHowManyCopies);
    row->addWidget(label);
    row->addWidget(edtspnHowManyCopies);
    box->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCopyNow = new QPushButton(QStringLiteral("Copy Now"), this);
    btnCopyNow->setObjectName(QStringLiteral("btnCopyNow"));
    btnCopyNow->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("C&ancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCopyNow);
    buttons->addWidget(btnCancel);
    box->addLayout(buttons);
    connect(btnCopyNow, &QPushButton::clicked, this, [this] {
        // Stored before accept(), so that the count is already there when the dialog closes and
        // the caller goes on.
        FCopyCount = edtspnHowManyCopies->value();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}
