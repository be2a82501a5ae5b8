// The work of the image copy, counted before it starts so that the launcher can show a
// percentage: the images of the old database that the selection keeps. Reads two small
// columns of every image row, none of the pictures.
#pragma once

#include <QtGlobal>

#include "StockSelection.h"
#include "db/Connection.h"

// The rows of IMAGES that filter keeps. 0 when the table cannot be read (the copy itself
// reports that); calls no error handler of the connection.
qint64 CountSelectedImages(db::Connection& oldDatabase, const ImageFilter& filter);
