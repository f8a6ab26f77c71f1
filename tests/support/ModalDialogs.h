#pragma once
// Answers a modal window from a test: the command that opens it runs meanwhile, so the
// answer polls for the window and acts on it once it is up.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Acts on the next modal window of type T once it is the active modal window.
template <class T>
void OnModalOf(std::function<void(T&)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, act, tries] {
        T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal && ++*tries < 500)
            return;
        poll->stop();
        poll->deleteLater();
        if (!modal) {
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " came up";
            return;
        }
        act(*modal);
    });
    poll->start();
}

inline void OnModal(std::function<void(QWidget&)> act)
{
    OnModalOf<QWidget>(std::move(act));
}
