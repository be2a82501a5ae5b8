// A read-only reader of Firebird database files of on-disk structure 10.0 to 12.0, without
// an engine: the header, the relations and their formats, every committed record as a new
// transaction would see it, blobs part by part, generators and the catalogue's metadata.
// The file is only read (never locked, never written). Every failure is an OldFileError
// whose German text names the file, the page and the relation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OldBlob.h"
#include "OldFileError.h"
#include "OldRecord.h"
#include "OldSchema.h"

class OldDatabaseImpl;

class OldDatabase {
public:
    // Opens the file and reads header, catalogue and formats; refuses files it cannot read.
    explicit OldDatabase(const std::string& path);
    ~OldDatabase();
    OldDatabase(const OldDatabase&) = delete;
    OldDatabase& operator=(const OldDatabase&) = delete;

    const OldDatabaseInfo& info() const;
    // every relation that RDB$RELATIONS names, system ones included, by id
    const std::vector<OldRelationInfo>& relations() const;
    const OldRelationInfo* relation(unsigned id) const;
    const OldRelationInfo* relation(std::string_view name) const;  // exact, without padding

    using RecordCallback = std::function<void(const OldRecord&)>;
    // Each committed record of the relation, in storage order, converted to its current format.
    void scan(const OldRelationInfo& relation, const RecordCallback& onRecord) const;
    void scan(std::string_view relationName, const RecordCallback& onRecord) const;
    void scan(unsigned relationId, const RecordCallback& onRecord) const;

    // The data pages the relation's pointer pages list (read from them alone), and the data
    // pages every scan so far has read: together a scan's progress.
    uint64_t dataPages(const OldRelationInfo& relation) const;
    uint64_t dataPagesScanned() const;

    OldBlob openBlob(const OldBlobId& id) const;
    OldBlob openBlob(unsigned relationId, uint64_t recordNumber) const;

    std::vector<OldGeneratorInfo> generators() const;
    int64_t generatorValue(std::string_view name) const;  // throws when there is none of that name

    std::vector<OldIndexInfo> indexes(std::string_view relationName) const;
    std::vector<std::string> primaryKey(std::string_view relationName) const;  // empty: none

private:
    std::unique_ptr<OldDatabaseImpl> m_impl;
};
