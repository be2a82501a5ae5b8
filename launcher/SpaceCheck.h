// Whether the installation's disk holds the new databases, asked before the copies start:
// a migration that fills the disk fails after an hour instead of at once. The need is
// estimated from the old databases' sizes, the image database's share by the image
// selection (the share of stock numbers that store.dat lists), and a tenth more for what
// the new engine lays out differently.
#pragma once

#include <QString>
#include <QtGlobal>

#include "LauncherFolders.h"

struct SpaceCheck {
    qint64 needed = 0;
    qint64 available = 0;
    bool enough() const { return available >= needed; }
};

// mainBytes and imageBytes are the old databases' sizes, imageShare (0 to 1) the part of
// the images the selection keeps.
qint64 NeededSpace(qint64 mainBytes, qint64 imageBytes, double imageShare);

// The share of the stock numbers that store.dat lists among all of the old main database;
// 1 for every image (option -1), and whenever either count cannot be read.
double ImageShare(const LauncherFolders& folders, int imageOption);

// The figures for the installation's database folder. A free space that cannot be found
// out counts as enough: the check warns, it does not stand in the way.
SpaceCheck CheckSpace(const LauncherFolders& folders, int imageOption);

// The same for a rehearsal in scratch (which holds the copy of the old main database and
// store.dat): the new databases and the copy of the old image database still to come.
SpaceCheck CheckRehearsalSpace(const LauncherFolders& installation, const LauncherFolders& scratch,
                               int imageOption);

// What a rehearsal needs in place (the folder its scratch folder will lie in) before it
// copies anything: the copies of both old databases and of the empty new ones, and the new
// databases as the copies fill them (every image counted: the selection is not made yet).
SpaceCheck CheckScratchSpace(const LauncherFolders& installation, const QString& place);
// "Der Probelauf legt seine Kopien im Ordner … an: …" with both figures; shortText the same
// as a warning when the room is too small.
QString ScratchSpaceText(const SpaceCheck& space, const QString& place);
QString ShortScratchSpaceText(const SpaceCheck& space, const QString& place);

// Both figures in MB or GB, for the question in the window and the refusal unattended.
QString ShortSpaceText(const SpaceCheck& space);
