// The stock numbers whose part images the image copy takes over, written to store.dat
// before the copy programs start. The option is the index of the age limit chosen on the
// start page: -1 all images, 0, 1, 2 for sales within 3, 6 or 12 months.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include "LauncherFolders.h"
#include "db/Connection.h"

// The sales date a stock number must lie after: midnight of the day before the day
// 3, 6 or 12 months before today. Throws std::out_of_range for any other option.
QDateTime StoreListCutOff(int option, const QDate& today);

// The stock numbers in the order the query returns them: every one of lager for option
// -1, else those in stock and those out of stock with a sale after the cut-off.
// Throws db::DbError.
QList<qint32> QueryStoreNumbers(db::Connection& ovFB15, int option, const QDate& today);

// The file form of the list: the memory table with the one field LAGER_NR.
QByteArray StoreFileBytes(const QList<qint32>& numbers);

// Deletes store.dat of the installation folder and writes it anew from the old main
// database. Never throws: on any error store.dat is simply absent (the image copy then
// takes every image).
void BuildStoreList(const LauncherFolders& folders, int option, const QDate& today);
