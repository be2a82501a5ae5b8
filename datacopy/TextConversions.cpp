#include "TextConversions.h"

#include "ovDataCopyDM.h"

void TextConversions::AdjustReportTemplates() {}
void TextConversions::AdjustListingTitles() {}
void TextConversions::CreateUsers() {}
void TextConversions::closeReports() {}
