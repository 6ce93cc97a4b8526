// "getImagePath": the path of one stored image, for the image list an external tool receives.
#include "ZubServer.h"

namespace zub {

void registerImagePathFunction(ZubServer& server) {
    server.addFunction("getImagePath", [&server](const FormRequest& request) {
        auto statement = server.database().prepare(
            "SELECT i.Series_Instance_UID FROM ImageInfo i JOIN StudyInfo s ON s.Exam_ID = i.Exam_ID "
            "WHERE s.Study_Instance_UID = ? AND i.SOP_Instance_UID = ?");
        statement->bindAll({request.get("studyIUID"), request.get("sopIUID")});
        // An image the store does not hold answers an empty line, as the server does.
        if (!statement->step())
            return server.line("");
        return server.line(server.options().dataFolder + "images/" + request.get("studyIUID") + "/" +
                           statement->text(0) + "/" + request.get("sopIUID") + ".dcm");
    });
}

} // namespace zub
