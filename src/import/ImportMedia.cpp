#include <optional>
#include <vector>

#include "db/Conn.h"
#include "db/Query.h"
#include "import/ImportHost.h"
#include "import/PackageReader.h"
#include "import/XmlRead.h"

namespace vexo::import {

int ImportMedia(db::Query& query, QByteArray& xml, ImportHost& host) {
    db::Conn& conn = query.connection();
    try {
        const QByteArrayView doc(xml);
        const std::optional<PackageCounts> counts =
            scanPackage(doc, [&host] { return host.cancelled(); });
        if (!counts) {
            conn.rollback();
            return -1;
        }
        const int n = counts->rootChildren;

        CacheBoost boost(conn);
        query.setSql(QStringLiteral("delete from images"));
        query.exec();
        query.setSql(QStringLiteral("insert into images (id, image) values (:a, :b)"));
        std::vector<unsigned char> picture;  // reused; bound in place until exec()
        RowReader reader(doc, 2);
        for (int i = 0; reader.next() != RowReader::Item::End; ++i) {
            if (host.cancelled()) {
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
                throw ValueError(QStringLiteral("Рисунок %1. %2").arg(i + 1).arg(e.message()));
            }
            query.bindInt(0, id);
            query.bindBlob(1, picture.data(), bytes);
            query.exec();
            host.postProgress(mediaProgress(i, n));
        }
        host.postShowWaiting();
        conn.commit();
        return 0;
    } catch (...) {
        rollbackQuietly(conn);
        throw;
    }
}

}  // namespace vexo::import
