#pragma once

namespace zub {

/// Tables of the stand-in, named as the client's server expressions name them, so that a
/// whitelisted expression is also the column it reads. Created when missing.
inline constexpr const char* kSchemaSql = R"SQL(
CREATE TABLE IF NOT EXISTS PatientInfo (
    Patient_ID TEXT PRIMARY KEY, Patient_Name TEXT, Patient_Kana TEXT, Patient_Alphabet TEXT,
    Patient_Name_Unicode TEXT, Patient_Sex TEXT, Patient_Birth_Date TEXT, Patient_Comment TEXT,
    Patient_Size TEXT, Patient_Weight TEXT);
CREATE TABLE IF NOT EXISTS PatientRefInfo (Patient_ID TEXT, Hospital_Code TEXT, Group_ID TEXT);
CREATE TABLE IF NOT EXISTS BaseInfo (Exam_ID TEXT PRIMARY KEY, Patient_ID TEXT, Accession_Number TEXT);
CREATE TABLE IF NOT EXISTS StudyInfo (
    Exam_ID TEXT PRIMARY KEY, Study_Instance_UID TEXT, Study_ID TEXT, Study_Date TEXT, Study_Time TEXT,
    Patient_Age TEXT, Modality TEXT, Body_Part_Examined TEXT,
    Comment1 TEXT, Comment2 TEXT, Comment3 TEXT, Comment4 TEXT, Comment5 TEXT, Comment6 TEXT,
    Comment7 TEXT, Comment8 TEXT, Comment9 TEXT, Comment10 TEXT,
    Institution_name TEXT, Department TEXT, Requesting_Service TEXT, Requesting_Physician TEXT,
    Referring_Physician_Name TEXT,
    Reading_Physician_Name1 TEXT, Reading_Physician_Name2 TEXT, Reading_Physician_Name3 TEXT,
    Reading_Physician_Name4 TEXT, Reading_Physician_Name5 TEXT, Reading_Physician_Name6 TEXT,
    Reading_Physician_Name7 TEXT, Performing_Physician_Name1 TEXT, Performing_Physician_Name2 TEXT,
    Operator_Name TEXT, Other TEXT, Station_Name TEXT, Order_Comment TEXT, AE_Title TEXT,
    Manufacture TEXT, Software_Version TEXT, Device_Name TEXT, Create_Date TEXT, Update_Date TEXT,
    SOP_EXISTS_STATUS TEXT, Annotation_Count TEXT, Group_ID TEXT);
CREATE TABLE IF NOT EXISTS SeriesInfo (
    Exam_ID TEXT, Series_Instance_UID TEXT, Series_Number TEXT, Modality TEXT, BUI TEXT);
CREATE TABLE IF NOT EXISTS StudyInfoEx (Exam_ID TEXT PRIMARY KEY, Comment TEXT);
CREATE TABLE IF NOT EXISTS ImageInfo (Exam_ID TEXT, Series_Instance_UID TEXT, SOP_Instance_UID TEXT);
CREATE TABLE IF NOT EXISTS ReadJudge (Exam_ID TEXT PRIMARY KEY, Judge INTEGER, Description TEXT, UserName TEXT);
CREATE TABLE IF NOT EXISTS RequestInfo (Exam_ID TEXT PRIMARY KEY, Status TEXT, Description TEXT, Physician TEXT);
CREATE TABLE IF NOT EXISTS RefusedKey (Value TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS REPORT_INFO (
    Exam_ID TEXT PRIMARY KEY, IMPRESSION TEXT, REPORT TEXT, DIAGNOSIS TEXT, STATUS TEXT, CREATOR TEXT,
    CREATE_DATE TEXT);
CREATE TABLE IF NOT EXISTS FatInfo (Exam_ID TEXT PRIMARY KEY, Diagnosis TEXT, Author TEXT);
CREATE TABLE IF NOT EXISTS AnnotationValid (
    Exam_ID TEXT, Study_Instance_UID TEXT, SOP_Instance_UID TEXT, Frame_Number TEXT, Valid INTEGER,
    UserName TEXT, Update_Date TEXT);
CREATE TABLE IF NOT EXISTS FatResult (
    SOP_Instance_UID TEXT, Analysis_Date TEXT, Folder_Name TEXT, Field3 TEXT, Field4 TEXT, Field5 TEXT,
    Field6 TEXT, Field7 TEXT, Field8 TEXT, Field9 TEXT, Field10 TEXT, Field11 TEXT, Field12 TEXT);
CREATE TABLE IF NOT EXISTS BodyPartCodeMaster (Code INTEGER, Name TEXT);
CREATE TABLE IF NOT EXISTS OperationLog (
    Entry TEXT DEFAULT CURRENT_TIMESTAMP, UserName TEXT, Exam_ID TEXT, Action TEXT, Note TEXT,
    Patient_ID TEXT, Patient_Name TEXT, Study_Date TEXT, Modality TEXT, Place TEXT);
CREATE TABLE IF NOT EXISTS UserInfo (
    User_ID TEXT PRIMARY KEY, Password TEXT, User_Name TEXT, Create_ID TEXT, Update_ID TEXT);
CREATE TABLE IF NOT EXISTS RoundUser (User_ID TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS UsageInfo (
    Entry TEXT DEFAULT CURRENT_TIMESTAMP, IP TEXT, Host_Name TEXT, Version TEXT, Type TEXT);
)SQL";

} // namespace zub
