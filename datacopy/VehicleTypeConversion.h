// Conversion of the vehicle types: user-defined types, promotion manufacturers, model
// group names and the usage lists of the stock items.
#pragma once

class TDataMod;

class VehicleTypeConversion final {
public:
    explicit VehicleTypeConversion(TDataMod& dataMod) : m_dm(dataMod) {}
    void CopyUserDefinedTypes();
    void UpdatePromoManufacturers();
    void UpdateModelGroupNames();
    void CreateUsageLists();

private:
    TDataMod& m_dm;
};
