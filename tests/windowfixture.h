#pragma once

// What every window suite sets up: a folder of its own standing in for the executable's, the
// program's error boxes recorded instead of shown, and the windows made as the main block
// makes them. A suite calls setUp() from init() and tearDown() from cleanup().

#include "platform/desktop/desktop.h"
#include "platform/desktop/errorbox.h"
#include "platform/system/system.h"
#include "portal/core/inifile.h"
#include "portal/unit2.h"
#include "ticker/unit1.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

struct WindowFixture
{
    std::unique_ptr<QTemporaryDir> folder;
    QStringList boxes; ///< the error boxes' texts, in the order they were shown
    QStringList captions; ///< their captions
    std::unique_ptr<QWidget> owner; ///< stands in for the application's hidden window

    /// A new empty folder as the executable's, the error boxes recorded.
    void setUp()
    {
        Desktop::keepWindowsOffTaskbar(); // as the program's start does
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        System::setExecutableFolderForTesting(folder->path() + u'/');
        boxes.clear();
        captions.clear();
        ErrorBox::setPresenter([this](const QString &caption, const QString &text) {
            captions << caption;
            boxes << text;
        });
    }

    /// The windows and the settings object gone, the folder removed.
    void tearDown()
    {
        stopProgram();
        ErrorBox::setPresenter({});
        System::setExecutableFolderForTesting({});
        folder.reset();
    }

    /// The strip alone, fetching its quotes from \a host (by default a port nothing listens on,
    /// so refreshes fail quietly). Any windows of an earlier start are gone first.
    TForm1 *startStrip(const QString &host = QStringLiteral("127.0.0.1:1"))
    {
        stopProgram();
        auto *strip = new TForm1;
        strip->portalHost = host;
        return strip;
    }

    /// Both windows, as the program's start makes them: the strip, then the portal window
    /// owned by a hidden window. Any windows of an earlier start are gone first.
    void startProgram(const QString &host = QStringLiteral("127.0.0.1:1"))
    {
        startStrip(host);
        owner = std::make_unique<QWidget>();
        new TForm2(owner.get());
    }

    /// What the end of the program removes, also the settings object the exit command would
    /// have released.
    void stopProgram()
    {
        delete Form2;
        delete Form1;
        owner.reset();
        delete SettingsIni;
        SettingsIni = nullptr;
    }

    /// What a user does to change the notes: opens the panel and types \a text into it.
    static void typeNotes(const QString &text)
    {
        Form2->infoClick();
        Form2->Memo1->setPlainText(text);
    }

    /// The path of \a name in the executable's folder.
    QString path(const QString &name) const { return folder->filePath(name); }
};
