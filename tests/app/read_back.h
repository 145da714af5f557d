// Reading a file the window saved back through the document's own reader,
// into a model of its own.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/document/document_host.h"
#include "engine/io/parser_context.h"
#include "engine/model/model.h"

namespace mevix::test {

// The triangles of the file as read back; -1 when it cannot be read.
inline int64_t TrianglesReadBack(const QString& path) {
    TagPool pool;
    Model model(pool);
    ParserContext parser(pool);
    HeadlessHost host;
    bool lineCounted = false;
    if (!ReadModelFile(parser, model, host, path.toLocal8Bit().constData(), &lineCounted))
        return -1;
    return model.trianglesAtStart;
}

}  // namespace mevix::test
