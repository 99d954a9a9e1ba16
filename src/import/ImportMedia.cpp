/*
 * Replaces the images table from a package document inside one transaction, taking the children of
 * the document element as rows through RowReader and inserting each row's decoded picture with its
 * id. The in-memory overload wraps the bytes in a MemoryDocument and calls the source overload. A
 * value fault in a row is tagged with the row's ordinal and rethrown only after the rest of the
 * document has been read, so a later XML fault wins over it. Progress is posted after every
 * insert, and cancellation or any exception rolls the transaction back.
 */
#include <vector>

#include "db/Conn.h"
#include "db/Query.h"
#include "db/Statements.h"
#include "db/Transaction.h"
#include "import/ImportHost.h"
#include "import/PackageReader.h"
#include "import/XmlRead.h"

namespace vexo::import {

int importMedia(db::Conn& conn, const QByteArray& xml, ImportHost& host) {
    MemoryDocument doc(xml);
    return importMedia(conn, doc, host);
}

int importMedia(db::Conn& conn, DocumentSource& source, ImportHost& host) {
    db::Statements statement(conn);
    try {
        // Row depth 2 makes the document element's children the rows. There is no table filter,
        // and the host's cancel flag is asked while the reader waits for parsed batches.
        RowReader reader(source, 2, {}, [&host] { return host.cancelled(); });
        db::CacheBoost boost(conn);
        statement("delete from images").exec();
        db::Query& insert = statement("insert into images (id, image) values (:a, :b)");
        std::vector<unsigned char> picture;  // reused; bound in place until exec()
        for (int i = 0;; ++i) {
            const RowReader::Item item = reader.next();
            if (item == RowReader::Item::End)
                break;
            // The flag is checked again here because RowReader only reports Cancelled while it
            // waits for a batch. Without this check, rows already parsed would keep being written
            // after a cancel.
            if (item == RowReader::Item::Cancelled || host.cancelled()) {
                conn.rollback();
                return -1;
            }
            const Row row = reader.row();
            int bytes = 0;
            int id = 0;
            try {
                const QByteArrayView text = contentText(&row.self(), "image");
                if (!decodeBase64(text, picture, bytes))
                    valueError("image", QStringLiteral("неверный текст Base64"));
                id = intAttribute(row.self(), "image_id");
            } catch (const ValueError& e) {
                const ValueError located(
                    QStringLiteral("Рисунок %1. %2").arg(i + 1).arg(e.message()));
                // A document that does not parse further on is that fault, not this one.
                if (reader.readToTheEnd()) {
                    conn.rollback();
                    return -1;
                }
                throw located;
            }
            insert.bindInt(0, id);
            // Binds the byte count that decodeBase64 reported rather than the vector's size, since
            // the vector is reused from row to row.
            insert.bindBlob(1, picture.data(), bytes);
            insert.exec();
            host.postProgress(mediaProgress(source.progressAt(reader.position()), source.total()));
        }
        host.postShowWaiting();
        conn.commit();
        return 0;
    } catch (...) {
        db::rollbackQuietly(conn);
        throw;
    }
}

}  // namespace vexo::import
