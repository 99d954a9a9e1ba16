#include <vector>

#include "db/Conn.h"
#include "db/Query.h"
#include "import/ImportHost.h"
#include "import/PackageScan.h"
#include "import/XmlRead.h"

namespace vexo::import {

int ImportMedia(db::Query& query, QByteArray& xml, ImportHost& host) {
    db::Conn& conn = query.connection();
    try {
        const QByteArrayView doc(xml);
        const Outline outline = outlinePackage(doc);
        QByteArray scratch;
        if (!checkChunks(doc, outline.rootChunks, scratch, [&host] { return host.cancelled(); })) {
            conn.rollback();
            return -1;
        }
        const int n = outline.rootChildren;

        CacheBoost boost(conn);
        query.setSql(QStringLiteral("delete from images"));
        query.exec();
        query.setSql(QStringLiteral("insert into images (id, image) values (:a, :b)"));
        std::vector<unsigned char> picture;  // reused; bound in place until exec()
        pugi::xml_document fragment;
        int i = 0;
        for (const Chunk& chunk : outline.rootChunks) {
            parseChunk(doc, chunk, scratch, fragment);
            for (pugi::xml_node e = fragment.first_child(); e; e = e.next_sibling()) {
                if (e.type() != pugi::node_element)
                    continue;
                if (host.cancelled()) {
                    conn.rollback();
                    return -1;
                }
                int bytes = 0;
                int id = 0;
                try {
                    const Text text = contentText(e, "image");
                    if (!decodeBase64(text.data, text.size, picture, bytes))
                        valueError("image", QStringLiteral("неверный текст Base64"));
                    id = intAttribute(e, "image_id");
                } catch (const XmlError& err) {
                    throw XmlError(QStringLiteral("Рисунок %1. %2").arg(i + 1).arg(err.message()));
                }
                query.bindInt(0, id);
                query.bindBlob(1, picture.data(), bytes);
                query.exec();
                host.postProgress(mediaProgress(i, n));
                ++i;
            }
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
