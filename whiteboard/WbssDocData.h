// The courseware file record that the document, the file service and the client share. A plain structure: the client
// reads its members directly through the pointers it is given.
#pragma once

#include <string>
#include <vector>

struct WbssDocData {
    std::string id;        // the file's id on the courseware service
    std::string fileName;  // display name (UTF-8)
    std::string url;       // the file's own address on the service
    std::string md5;       // MD5 text of the file
    int curPage = 0;       // page the document shows, 0-based
    int pageCount = 0;
    int loadState = 0;                   // 0 not looked at, 1 pages missing, 2 downloading, 3 every page on disk
    int status = 0;                      // 10 transcoding, 20 transcoded, 30 transcoding failed
    std::vector<std::string> pageUrls;   // picture address of each page
    std::vector<std::string> pagePaths;  // local picture path of each page (UTF-8)
};
