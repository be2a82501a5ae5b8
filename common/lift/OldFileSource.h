// The stream writer's source fed by the page reader of old database files: the header's facts,
// the catalog relations' records as column name -> value, a relation's rows with each value's
// bytes as the data message carries them, blobs segment by segment, the generators' values.
// Nothing here opens the file with an engine.
#pragma once

#include "LiftSource.h"
#include "OldDatabase.h"

namespace lift {

class OldFileSource final : public LiftSource {
public:
    explicit OldFileSource(const OldDatabase& database) : m_database(database) {}

    HeaderFacts header() override;
    void scanCatalog(const std::string& relation, const std::function<void(const CatalogRow&)>& row) override;
    void scanRows(const std::string& relation, const std::vector<StoredField>& fields,
                  const std::function<void(const std::vector<DataValue>&)>& row) override;
    void readBlob(const std::string& id, const std::function<void(std::string_view segment)>& segment,
                  bool& segmented) override;
    int64_t generatorValue(const std::string& name) override;
    // By the data pages of the user relations read so far.
    void startRows() override;
    std::optional<int> percentDone() const override;

private:
    const OldDatabase& m_database;
    uint64_t m_pagesBefore = 0;
    uint64_t m_pagesToRead = 0;
};

}  // namespace lift
