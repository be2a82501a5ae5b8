// The data record of a relation: the message the restore compiles from the relation's fields
// in the order the stream lists them, each value aligned for its type, then one 16-bit null
// flag per field. The restore checks the length to the byte, so the layout here follows the
// engine that restores (this platform's alignment), not the one that wrote the old file.
#pragma once

#include <string>
#include <vector>

#include "LiftSource.h"

namespace lift {

class DataMessage {
public:
    // Raises with a German message naming the field when a type cannot be carried.
    DataMessage(const std::string& relation, const std::vector<StoredField>& fields);

    size_t length() const { return m_length; }
    size_t offset(size_t field) const { return m_slots[field].offset; }
    size_t nullOffset(size_t field) const { return m_slots[field].nullOffset; }

    // The message for one row; a blob's slot stays zero (its contents follow the record).
    // Raises when a value's size does not fit its field.
    void encode(const std::vector<DataValue>& values, std::string& message) const;

private:
    struct Slot {
        size_t offset = 0;
        size_t size = 0;
        size_t nullOffset = 0;
        bool varying = false;
        bool text = false;
        bool blob = false;
        char pad = ' ';
    };
    std::string m_relation;
    std::vector<StoredField> m_fields;
    std::vector<Slot> m_slots;
    size_t m_length = 0;
};

}  // namespace lift
