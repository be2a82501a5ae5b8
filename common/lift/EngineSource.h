// A source fed by the Firebird 3 engine through SQL on a database it can open: the catalog by
// `select *`, rows with their values' bytes as the engine sends them, blobs by id. It lets the
// stream be written and restored without the page reader, and compared with the engine's own
// backup of the same file. The connection must use character set NONE, so that text comes as
// stored, and the database's dialect.
#pragma once

#include <memory>

#include "LiftSource.h"
#include "db/Connection.h"
#include "db/Transaction.h"

namespace lift {

class EngineSource final : public LiftSource {
public:
    explicit EngineSource(db::Connection& connection);
    ~EngineSource() override;

    HeaderFacts header() override;
    void scanCatalog(const std::string& relation, const std::function<void(const CatalogRow&)>& row) override;
    void scanRows(const std::string& relation, const std::vector<StoredField>& fields,
                  const std::function<void(const std::vector<DataValue>&)>& row) override;
    void readBlob(const std::string& id, const std::function<void(std::string_view segment)>& segment,
                  bool& segmented) override;
    int64_t generatorValue(const std::string& name) override;

private:
    db::Connection& m_connection;
    std::unique_ptr<db::Transaction> m_transaction;  // one snapshot for the whole stream
};

}  // namespace lift
