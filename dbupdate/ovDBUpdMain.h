// The updater's window "Datenbank Update": a list of progress rows and nothing else.
// All work happens in DBUpdater; the window shows its rows, passes every key press on
// (whatever child has the focus) and closes when told.
#pragma once

#include <QListWidget>
#include <QWidget>
#include <memory>

#include "DBUpdater.h"
#include "UpdateView.h"

class TMainFrm final : public QWidget, private UpdateView {
    Q_OBJECT

public:
    // Runs FormCreate: the rows of the connection and the version gate are in the list
    // before the window is first shown.
    TMainFrm(const QString& AProgramFolder, const QStringList& AArguments);
    ~TMainFrm() override;

    int exitCode() const { return m_updater->exitCode(); }
    const DBUpdater& updater() const { return *m_updater; }
    QListWidget* listBox() const { return ListBox; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddToList(const QString& AText) override;
    void ProcessMessages() override;
    void CloseWindow() override;

    QListWidget* ListBox;
    std::unique_ptr<DBUpdater> m_updater;
};
