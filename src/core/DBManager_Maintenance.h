#pragma once
// Types of the database creation and upgrade methods of the data module: none of their own.
