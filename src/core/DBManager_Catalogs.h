#pragma once
// Types of the catalog methods of the data module: none of their own.
