#include "VehicleTypeConversion.h"

#include "ovDataCopyDM.h"

void VehicleTypeConversion::CopyUserDefinedTypes() {}
void VehicleTypeConversion::UpdatePromoManufacturers() {}
void VehicleTypeConversion::UpdateModelGroupNames() {}
void VehicleTypeConversion::CreateUsageLists() {}
