#pragma once
// Types of the exchange lookup methods of the data module: none of their own.
