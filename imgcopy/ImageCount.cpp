/*
 * Counts the image rows the selection keeps so progress can show a percentage; any read error ends
 * in a count of 0 rather than stopping the copy.
 */
#include "ImageCount.h"

#include "db/Query.h"

qint64 CountSelectedImages(db::Connection& oldDatabase, const ImageFilter& filter) {
    // Keeps the connection's error handler out of the count; a failure lands in the catch below.
    const db::HeldErrorHandler quiet(oldDatabase);
    qint64 images = 0;
    try {
        db::Query rows(oldDatabase);
        // Without a selection every row counts, and the engine counts faster than a fetch loop.
        if (!filter.selecting()) {
            rows.setSql(QStringLiteral("select count(*) from images"));
            rows.open();
            // An empty result reads as 0.
            images = rows.eof() ? 0 : rows.field(0).asInt64();
        } else {
            rows.setSql(QStringLiteral("select image_art, parent_id from images"));
            rows.open();
            for (; !rows.eof(); rows.next())
                if (filter.keeps(rows.field(0).value(), rows.field(1).value())) ++images;
        }
        rows.close();
    } catch (const std::exception&) {
        images = 0;
    }
    return images;
}
