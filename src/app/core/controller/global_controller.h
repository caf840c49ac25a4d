#pragma once

class GlobalController {
public:
    // True when a user is stored and its uid is greater than 0.
    static bool checkUserLogin();
};
