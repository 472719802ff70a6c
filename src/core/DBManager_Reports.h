#pragma once
// Types of the report and report-set methods of the data module: none of their own.
