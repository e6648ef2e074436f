#pragma once
// The delivery reports' list dataset QrMsg, on the login connection. The compose window
// records every accepted package through it, so that the report page shows the new row at
// once; the report window lists and refreshes through the same dataset.

class Dataset;

// Created on first use with the statement the report page starts with.
Dataset *SendReportQrMsg();
