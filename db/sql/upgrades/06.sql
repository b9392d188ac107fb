ALTER TABLE emp CHANGE codemp codemp varchar(25) NOT NULL;
ALTER TABLE emp CHANGE contrasenia contrasenia varchar(50) DEFAULT NULL;
ALTER TABLE pla CHANGE hechopor hechopor varchar(25) DEFAULT NULL;
ALTER TABLE pla CHANGE aprobado aprobado varchar(25) DEFAULT NULL;
ALTER TABLE pla CHANGE verifContabilidad verifContabilidad varchar(25) DEFAULT NULL;
ALTER TABLE pla CHANGE verifGerencia verifGerencia varchar(25) DEFAULT NULL;
ALTER TABLE pla CHANGE verifAuditoria verifAuditoria varchar(25) DEFAULT NULL;
