#pragma once
// Types of the template description methods of the data module: none of their own.
