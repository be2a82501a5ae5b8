// The folders and files of an installation that the programs load, run or write must be
// safe from other users: a folder that others may write lets them put their own files
// there (a character set library the engine loads, a database in place of the new one),
// and a link there leads the run elsewhere. Checked before a program touches anything.
#pragma once

#include <QString>
#include <QStringList>

// Every path of the installation in instFolder that belongs to another user than this one
// or root, that its group or others may write, or that is a symbolic link whose target
// fails the same test: one German line each, naming the path and what is wrong. Empty
// when there is none. Paths that do not exist are left to the checks of the files.
QStringList InstallationAccessProblems(const QString& instFolder);
