#pragma once
// Types of the user methods of the data module: none of their own.
